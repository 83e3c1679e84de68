#pragma once

// Helpers of the text tests: a fake back end installed for one test, UTF-8 from code
// points, the crypto library's MD5 digits, a table cell of one text run, running a
// command of a peer tool, and a small random generator.

#include "HtmlViewer/Layout/LayoutCell.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Text/TextMeasurement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace HtmlViewerTests {

std::string U8(std::initializer_list<char32_t> ACodePoints);

// The MD5 of AText in lower-case hex, from the crypto library itself.
std::string LibraryMd5Hex(std::string_view AText);

// A cell holding AText as its text and as one run of 16 px.
HtmlViewer::THtmlLayoutCell TextCell(const std::string& AText);

// Standard output of a shell command; AStatus gets its exit status.
std::string RunCommand(const std::string& ACommand, int& AStatus);
// The same without the status.
std::string RunCommand(const std::string& ACommand);

// A small deterministic generator (a linear congruential one), so that a test of random
// inputs names a reproducible case by its seed.
uint32_t NextRandom(uint32_t& AState);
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
