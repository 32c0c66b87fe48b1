// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/name_rules_view.h"

#include "core/bill_names.h"
#include "core/category.h"
#include "core/group_rules.h"
#include "core/records.h"

#include <QStringList>
#include <chrono>
#include <span>
#include <string>

namespace nuvato {
namespace {

// Turns the naming rules into Qt maps and lists for display. explain() puts one name through the
// rule functions, and categories() builds its rows from the rule tables; both convert the core's
// text through the helpers here, which go by a view's length and so need no terminating null. No
// state is kept: a call builds its answer afresh.
QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList textList(std::span<const std::string_view> items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string_view item : items) {
        list.append(qText(item));
    }
    return list;
}

// How a category is reached when no extension list alone decides it.
QString ruleOf(NuvatoCategory category) {
    switch (category) {
    case NuvatoCategory::applications:
        return QStringLiteral("The .app extension.");
    case NuvatoCategory::bills:
        return QStringLiteral("One of these extensions and a bill keyword in the name.");
    case NuvatoCategory::other:
        return QStringLiteral("Every name no other rule takes.");
    // Also takes a category added to the enum later, so one with a rule of its own needs its own
    // case here.
    default:
        return QStringLiteral("One of these extensions, unless the name is a bill.");
    }
}

} // namespace

QVariantMap NameRulesView::explain(const QString& name) const {
    // The rule functions take UTF-8 bytes, so the name is converted once and they all see the same
    // bytes.
    const std::string bytes = name.toStdString();
    const NuvatoCategory category = lightningCategory(bytes);
    // The entries are worked out independently: vendorKey and billPeriod are asked for even when
    // isBillName is false.
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("category"), qText(rawValue(category))},
        {QStringLiteral("categoryIcon"), qText(icon(category))},
        {QStringLiteral("groupType"), QString::fromStdString(groupType(bytes))},
        {QStringLiteral("familyStem"), QString::fromStdString(normalizeFamilyStem(bytes))},
        {QStringLiteral("isBillName"), isBillFileName(bytes)},
        {QStringLiteral("billPeriod"),
         QString::fromStdString(parseBillPeriod(bytes, std::chrono::system_clock::now()))},
        {QStringLiteral("vendorKey"), QString::fromStdString(normalizeBillVendorKey(bytes))},
    };
}

QVariantList NameRulesView::categories() const {
    QVariantList rows;
    for (const NuvatoCategory category : allCategories) {
        QStringList extensions = textList(extensionsOf(category));
        QStringList keywords;
        // Set by hand to agree with the text ruleOf() gives for this category.
        if (category == NuvatoCategory::applications) {
            extensions = {QStringLiteral("app")};
        } else if (category == NuvatoCategory::bills) {
            extensions = textList(billCarrierExtensions());
            keywords = textList(billKeywords());
        }
        // The keywords key is in every row, with an empty list outside bills, so a reader need not
        // test for it.
        rows.append(QVariantMap{{QStringLiteral("name"), qText(rawValue(category))},
                                {QStringLiteral("icon"), qText(icon(category))},
                                {QStringLiteral("extensions"), extensions},
                                {QStringLiteral("keywords"), keywords},
                                {QStringLiteral("rule"), ruleOf(category)}});
    }
    return rows;
}

} // namespace nuvato
