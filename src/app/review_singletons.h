// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/duplicate_groups_model.h"
#include "controller/review_model.h"

#include <QObject>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace nuvato::app {

// The Review page's list of the last preview's plan, over the controller the engine was given.
struct ReviewSingleton {
    Q_GADGET
    QML_FOREIGN(nuvato::ReviewModel)
    QML_NAMED_ELEMENT(Review)
    QML_SINGLETON

public:
    static ReviewModel* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

// The Duplicates page's groups of the same plan, or of the last run that removed duplicates.
struct DuplicateGroupsSingleton {
    Q_GADGET
    QML_FOREIGN(nuvato::DuplicateGroupsModel)
    QML_NAMED_ELEMENT(DuplicateGroups)
    QML_SINGLETON

public:
    static DuplicateGroupsModel* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

} // namespace nuvato::app
