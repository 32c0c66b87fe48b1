// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/isolated_home.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Isolates the home before anything else, then runs the tests while a QCoreApplication is alive.
int main(int argc, char** argv) {
    nuvato::test::isolateProcessHome();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
