#pragma once

// Helpers of the text tests: a fake back end installed for one test, UTF-8 from code
// points, and running a command of a peer tool.

#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Text/TextMeasurement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

namespace HtmlViewerTests {

std::string U8(std::initializer_list<char32_t> ACodePoints);

// Standard output of a shell command; AStatus gets its exit status.
std::string RunCommand(const std::string& ACommand, int& AStatus);
std::string ShellQuote(const std::string& AText);

// Installs the deterministic fake (0.5 em per cluster) for the test and restores the
// empty slot afterwards.
class FakeTextBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HtmlViewer::SetTextBackend(HtmlViewer::CreateFakeTextBackend());
        HtmlViewer::ResetFontFamilyAnswers();
    }
    void TearDown() override
    {
        HtmlViewer::SetTextBackend(nullptr);
        HtmlViewer::ResetFontFamilyAnswers();
    }
};

}
