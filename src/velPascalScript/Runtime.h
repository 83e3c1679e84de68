#pragma once
// The standard library of the script language: the 98 routines every engine offers, the
// script's fixed format settings (German: decimal comma, "€" after the amount), and the
// memory budget that bounds what a script may allocate.

#include "velPascalScript/Host.h"

#include <array>
#include <functional>

namespace velPascalScript {

// Number and date texts of scripts are made by our own code with these settings, never
// with the process locale.
struct TvpsFormatSettings {
  TvpsText CurrencyString = u"€";
  uint8_t CurrencyFormat = 3;  // 0 "€1", 1 "1€", 2 "€ 1", 3 "1 €"
  uint8_t NegCurrFormat = 8;   // 8 "-1 €"; the others as the platform numbers them
  uint8_t CurrencyDecimals = 2;
  char16_t DecimalSeparator = u',';
  char16_t ThousandSeparator = u'.';
  char16_t DateSeparator = u'.';
  char16_t TimeSeparator = u':';
  char16_t ListSeparator = u',';
  TvpsText ShortDateFormat = u"dd.mm.yyyy";
  TvpsText LongDateFormat = u"dddd, d. mmmm yyyy";
  TvpsText ShortTimeFormat = u"hh:nn";
  TvpsText LongTimeFormat = u"hh:nn:ss";
  TvpsText TimeAMString = u"AM";
  TvpsText TimePMString = u"PM";
  int32_t TwoDigitYearCenturyWindow = 50;
  std::array<TvpsText, 12> ShortMonthNames{u"Jan", u"Feb", u"Mär", u"Apr", u"Mai", u"Jun",
                                           u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"};
  std::array<TvpsText, 12> LongMonthNames{u"Januar", u"Februar", u"März",     u"April",
                                          u"Mai",    u"Juni",    u"Juli",     u"August",
                                          u"September", u"Oktober", u"November", u"Dezember"};
  std::array<TvpsText, 7> ShortDayNames{u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"};
  std::array<TvpsText, 7> LongDayNames{u"Sonntag",    u"Montag",  u"Dienstag", u"Mittwoch",
                                       u"Donnerstag", u"Freitag", u"Samstag"};
};

// The settings every engine starts with.
TvpsFormatSettings VpsScriptFormatSettings();

// What one engine may allocate. A text or array beyond its limit, or more than the total,
// ends the script with an EvpsAbort, which no try/except of the script catches.
class TvpsBudget {
 public:
  static constexpr int64_t kMaxTextUnits = 16 * 1024 * 1024;
  static constexpr int64_t kMaxArrayElements = 4 * 1024 * 1024;
  static constexpr int64_t kMaxTotalBytes = 256LL * 1024 * 1024;

  // Called before a text of that many code units is built.
  void CheckText(int64_t units) const;
  // Called before an array of that many elements is built.
  void CheckArray(int64_t elements) const;
  // Storage the engine keeps (globals, frames, output): counted against the total.
  void Charge(int64_t bytes);
  void Release(int64_t bytes);
  int64_t Used() const { return FUsed; }
  void Reset() { FUsed = 0; }

 private:
  [[noreturn]] static void Exceeded();
  int64_t FUsed = 0;
};

using TvpsOutputProc = std::function<void(const TvpsText& text, bool lineEnd)>;

// Adds the 98 routines to registry in their fixed order. settings and budget are the
// engine's own and are read at every call, so changing them needs no new registration.
void VpsRegisterStandardLibrary(TvpsHostRegistry& registry, const TvpsFormatSettings& settings,
                                TvpsOutputProc output, TvpsBudget& budget);

// The formatting behind Format, FormatFloat, FormatDateTime and StrToDate, open to tests.
TvpsText VpsFormatArgs(const TvpsText& format, const std::vector<TvpsValue>& args,
                       const TvpsFormatSettings& settings, const TvpsBudget& budget);
TvpsText VpsFormatFloat(const TvpsText& picture, double value, const TvpsFormatSettings& settings);
// Rounds from the amount's exact four decimals.
TvpsText VpsFormatCurr(const TvpsText& picture, TvpsCurrency value, const TvpsFormatSettings& settings);
TvpsText VpsFormatDateTime(const TvpsText& picture, double value, const TvpsFormatSettings& settings,
                           const TvpsBudget* budget = nullptr);
bool VpsTryStrToDateTime(const TvpsText& text, const TvpsFormatSettings& settings, bool withTime,
                         double& value);

// The process-wide random generator (x * 134775813 + 1 modulo 2^32, seed 0 at start).
uint32_t VpsNextRandom();
void VpsSetRandSeed(uint32_t seed);

}  // namespace velPascalScript
