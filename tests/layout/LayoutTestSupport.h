// Shared by the layout draw and input tests: a fixture over a 480 x 320 window whose pixels are the layout's units,
// with the screen metrics restored after each test, and a layout loaded from XML text.
#pragma once

#include "foundation/ScreenMetrics.h"
#include "foundation/String.h"
#include "graphics/Viewport.h"
#include "layout/Layout.h"
#include "layout/LayoutFromXML.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace LayoutTesting {

class LayoutFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = QV::g_ScreenMetrics;
        QV::g_ScreenMetrics.windowWidth = 480;
        QV::g_ScreenMetrics.windowHeight = 320;
        QV::g_ScreenMetrics.designWidth = 480.0f;
        QV::g_ScreenMetrics.designHeight = 320.0f;
        QV::g_ScreenMetrics.metricScale = 1.0f;
        QV::UpdateViewport(-1.0, false);
    }
    void TearDown() override {
        m_layout.reset();
        QV::g_ScreenMetrics = m_saved;
    }

    // Loads the whole text (from "<l>" to "</l>") into a fresh layout and runs its first update.
    QV::Layout &LoadText(const std::string &xml) {
        m_layout.reset(new QV::Layout(nullptr, nullptr, nullptr));
        QV::LayoutFromXML reader;
        QV::StringDyn text(xml.c_str());
        EXPECT_TRUE(reader.LoadFromText(m_layout.get(), text, true));
        m_layout->Update(0.0f, nullptr);
        return *m_layout;
    }

    QV::ScreenMetrics m_saved;
    std::unique_ptr<QV::Layout> m_layout;
};

} // namespace LayoutTesting
