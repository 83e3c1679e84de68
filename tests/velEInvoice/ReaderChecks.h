#pragma once

// Checks every format reader's fixtures go through: the golden JSON of `velinvoice read
// --format`, the round trip through the CII writer and reader, and the totals that
// TeiInvoice::Calculate reproduces.

#include <functional>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

#include "velEInvoice/Invoice.h"

namespace velEInvoice::Test {

// Each VELMORA_TEST_DATA_DIR/ADir/NAME.xml read with --format AFormat prints NAME.json.
void ExpectGoldenJson(const std::string& AFormat, const std::string& ADir, std::initializer_list<const char*> ANames);

// The file read with --format AFormat, written as CII for EN 16931 and read back gives the
// same JSON, apart from what CII has no place for: sub-lines (EXTENDED only), the
// readers' extensions and the VAT category and rate of a line's allowances, and the
// writer's name of a project without one; units given as text come back as their code
// (EiUnitCodeOf), and the VAT breakdown as ExpectedCiiVatBreakdown gives it. AAdjust
// changes the expected JSON further where a format needs it.
// A breakdown as the CII writer writes it: exemption reasons and codes only for the
// exempt categories, the tax amount 0 of an untaxed category that states none.
void ExpectedCiiVatBreakdown(nlohmann::ordered_json& AJson);

void ExpectCiiRoundTrip(const std::string& AFormat, const std::string& AFile,
    const std::function<void(nlohmann::ordered_json&)>& AAdjust = {});

// TeiInvoice::Calculate on a copy gives the same document totals and breakdown
// amounts; the names in ASkip (e.g. "PayableAmount") are not compared.
void ExpectCalculateKeepsTotals(const TeiInvoice& AInvoice, std::initializer_list<const char*> ASkip = {});

}
