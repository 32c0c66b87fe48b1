// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/review_singletons.h"

#include "app/qml_singletons.h"

#include <QQmlEngine>

namespace nuvato::app {

namespace {

FileScanner* windowScanner(QQmlEngine* engine) {
    FileScanner* scanner = scannerOf(engine);
    if (scanner == nullptr) {
        qCritical("The window's controller was not given to the QML engine");
    }
    return scanner;
}

} // namespace

// The engine owns each: it lives as long as the pages that show it.
ReviewModel* ReviewSingleton::create(QQmlEngine* engine, QJSEngine* /*scriptEngine*/) {
    FileScanner* scanner = windowScanner(engine);
    return scanner == nullptr ? nullptr : new ReviewModel(*scanner);
}

DuplicateGroupsModel* DuplicateGroupsSingleton::create(QQmlEngine* engine,
                                                       QJSEngine* /*scriptEngine*/) {
    FileScanner* scanner = windowScanner(engine);
    return scanner == nullptr ? nullptr : new DuplicateGroupsModel(*scanner->planModel(), *scanner);
}

} // namespace nuvato::app
