// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/name_rules_view.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace nuvato::app {

// The Rules page's view of the name rules; it holds no state, so each engine makes its own.
struct NameRulesSingleton {
    Q_GADGET
    QML_FOREIGN(nuvato::NameRulesView)
    QML_NAMED_ELEMENT(NameRules)
    QML_SINGLETON
};

} // namespace nuvato::app
