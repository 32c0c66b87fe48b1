// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace nuvato {

// The name rules as the Rules page shows them: what the engines make of one typed name, and the
// categories with the extensions and keywords that decide them. Reads the engines' own functions
// and tables, so the page can never disagree with a run.
class NameRulesView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList categories READ categories CONSTANT)

public:
    using QObject::QObject;

    // name, category, categoryIcon, groupType, familyStem, isBillName, billPeriod, vendorKey. The
    // bill period falls back on today, as for a file modified now.
    Q_INVOKABLE [[nodiscard]] QVariantMap explain(const QString& name) const;

    // One row per category in the dashboard's order: name, icon, extensions, keywords, rule.
    [[nodiscard]] QVariantList categories() const;
};

} // namespace nuvato
