// SPDX-License-Identifier: GPL-3.0-or-later
// The Review page with a plan of 100,000 steps (50,000 duplicate groups of a kept copy and one
// that goes): how long the plan takes to reach the page, and how long each frame takes while the
// list scrolls through it, drawn offscreen by the software renderer (the slowest the window has).
//
//   ReviewScroll/Load     the plan published and the page's list model rebuilt.
//   ReviewScroll/Scroll   worst_frame_ms and mean_frame_ms over 300 frames, each scrolled by a
//                         screen's height; rows_alive, the list's rows made at the end (only those
//                         in view and its small cache exist, never one per step).
//
// NUVATO_REVIEW_STEPS changes the number of steps.

#include "app/dashboard_services.h"
#include "app/dialog_folder_picker.h"
#include "app/file_access.h"
#include "app/logo_source.h"
#include "app/qml_singletons.h"
#include "app/window_engine.h"
#include "controller/file_scanner.h"
#include "core/plan/plan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>

// Drives the list named reviewList in a real window through two benchmarks that share one Window
// object. load hands a synthetic plan to the scanner's plan model and times its arrival; scroll
// then moves the list through whatever plan the model holds, grabbing the window after each move.
// The window is built on the first call to window(), so the platform, renderer, application object
// and style that main sets up must already be in place by then.
Q_IMPORT_QML_PLUGIN(Nuvato_OrganizePlugin)

namespace nuvato::bench {
namespace {

// Only an unset variable gives the default; text that is not a number reads as 0, which makes a
// plan without steps.
std::size_t stepCount() {
    const char* value = std::getenv("NUVATO_REVIEW_STEPS");
    return value != nullptr ? std::strtoul(value, nullptr, 10) : 100000;
}

// Builds the same groups on every call. Group 7, for example, keeps /srv/photos/2024/IMG_7.jpg and
// becomes steps 15 and 16.
Plan bigPlan() {
    Plan plan{.formatVersion = Plan::currentFormatVersion,
              .operation = "delete-duplicates",
              .roots = {PlanRoot{.path = "/srv/photos"}},
              .excluded = {},
              .created = std::chrono::system_clock::now(),
              .steps = {}};
    // Steps come in pairs, so an odd count loses one: 5 gives 2 groups and 4 steps.
    const std::size_t groups = stepCount() / 2;
    plan.steps.reserve(groups * 2);
    for (std::size_t g = 0; g < groups; ++g) {
        const Path kept = "/srv/photos/2024/IMG_" + std::to_string(g) + ".jpg";
        const StepNote note{.reason = "duplicate of 2024/IMG_" + std::to_string(g) + ".jpg",
                            .group = std::to_string(g),
                            .keptItem = kept};
        // The kept copy gets a step too, ahead of its duplicate, and both carry the same note,
        // which ties them into one group.
        for (const Path& source :
             {kept, Path("/srv/photos/Backup/IMG_" + std::to_string(g) + " copy.jpg")}) {
            Step step;
            // Read before the push, so numbering starts at 1 and follows the order in the vector.
            step.number = plan.steps.size() + 1;
            step.action = StepAction::moveToTrash;
            step.source = source;
            step.note = note;
            step.size = 2'400'000 + static_cast<std::int64_t>(g);
            // Only the copy that goes is checked; the kept one is listed unchecked.
            step.checked = source != kept;
            plan.steps.push_back(std::move(step));
        }
    }
    return plan;
}

// The constructor body passes scanner, picker and engine by reference, so they are plain members
// that exist before it runs. window and list are borrowed pointers into the object tree the engine
// loads.
struct Window {
    FileScanner scanner;
    app::DialogFolderPicker picker;
    QQmlApplicationEngine engine;
    std::unique_ptr<app::DashboardServices> services;
    std::unique_ptr<app::FileAccess> fileAccess;
    QQuickWindow* window = nullptr;
    QQuickItem* list = nullptr;

    Window() {
        services = std::make_unique<app::DashboardServices>(
            scanner, picker, app::LogoSource({}, [] { return QIcon(); }), engine);
        fileAccess.reset(app::FileAccess::detect());
        // Both calls come before loadData, which creates DashboardView and evaluates its bindings.
        app::provideWindowObjects(engine, {scanner, *services, *fileAccess});
        app::prepareWindowEngine(engine, [] { return QIcon(); });
        engine.loadData(R"(
            import QtQuick
            import Nuvato.Organize
            Window {
                width: 1512; height: 982; visible: true; color: "black"
                DashboardView { anchors.fill: parent; selected: "Scan & Organize" }
            })");
        // If the QML fails to load there is no root object, value(0) yields null and both pointers
        // stay null; scroll checks for that.
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        list = window != nullptr ? window->findChild<QQuickItem*>(QStringLiteral("reviewList"))
                                 : nullptr;
    }
};

// A function static rather than a global, because a global would be constructed before main has
// made the QApplication.
Window& window() {
    static Window shared;
    return shared;
}

void load(benchmark::State& state) {
    Window& w = window();
    for (auto _ : state) {
        // Each pass needs a new plan since replace is given it by move; building it stays off the
        // clock.
        Plan plan = bigPlan();
        QElapsedTimer clock;
        clock.start();
        w.scanner.planModel()->replace(std::move(plan));
        // Runs the events already queued, so work that the replacement deferred to the event loop
        // counts in the time.
        QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["steps"] = static_cast<double>(w.scanner.planModel()->count());
}

// Scrolls by `state.range(0)` pixels a frame (0: a screen's height).
void scroll(benchmark::State& state) {
    Window& w = window();
    if (w.list == nullptr) {
        state.SkipWithError("the Review page's list was not found");
        return;
    }
    // Covers a run whose filter leaves out the load benchmark.
    if (!w.scanner.planModel()->hasPlan()) {
        w.scanner.planModel()->replace(bigPlan());
    }
    double worst = 0;
    double total = 0;
    int frames = 0;
    for (auto _ : state) {
        const double height = w.list->height();
        const double by = state.range(0) > 0 ? static_cast<double>(state.range(0)) : height;
        const double contentHeight = w.list->property("contentHeight").toDouble();
        double y = 0;
        for (int i = 0; i < 300; ++i) {
            // Wraps to stay in the scrollable range: with height 800 and content 5000 the limit is
            // 4200, so 4000 + 800 becomes 600. The lower bound of one height keeps the divisor
            // above zero when the rows fit in view.
            y = std::fmod(y + by, std::max(contentHeight - height, height));
            QElapsedTimer clock;
            clock.start();
            w.list->setProperty("contentY", y);
            // Setting contentY alone paints nothing; the grab renders the scene before it returns,
            // so the clock covers the drawing and the copy into an image.
            const QImage frame = w.window->grabWindow();
            const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            benchmark::DoNotOptimize(frame.isNull());
            worst = std::max(worst, ms);
            total += ms;
            ++frames;
        }
    }
    const auto* contentItem = w.list->property("contentItem").value<QQuickItem*>();
    state.counters["worst_frame_ms"] = worst;
    state.counters["mean_frame_ms"] = frames > 0 ? total / frames : 0;
    state.counters["rows_alive"] =
        contentItem != nullptr ? static_cast<double>(contentItem->childItems().size()) : 0;
    state.counters["rows"] = w.list->property("count").toDouble();
}

BENCHMARK(load)
    ->Name("ReviewScroll/Load")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// The arguments are pixels per frame, 0 standing for a full screen. One iteration is enough, as it
// already holds 300 frames.
BENCHMARK(scroll)
    ->Name("ReviewScroll/Scroll")
    ->Arg(0)
    ->Arg(40)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
} // namespace nuvato::bench

int main(int argc, char** argv) {
    // A platform chosen in the environment wins and also leaves the renderer to Qt. This must
    // precede the QApplication, which reads the variable when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
