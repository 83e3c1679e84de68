{ Loaded into every corpus program on the Free Pascal side (fpc -FaVpsCompat): the
  script's format settings, so that number, currency and date texts come out as the
  script's standard library writes them. }
unit VpsCompat;

{$mode delphiunicode}
{$codepage utf8}

interface

implementation

uses SysUtils;

procedure UseScriptFormatSettings;
const
  ShortMonths: array[1..12] of String = ('Jan', 'Feb', 'Mär', 'Apr', 'Mai', 'Jun', 'Jul', 'Aug',
    'Sep', 'Okt', 'Nov', 'Dez');
  LongMonths: array[1..12] of String = ('Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli',
    'August', 'September', 'Oktober', 'November', 'Dezember');
  ShortDays: array[1..7] of String = ('So', 'Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa');
  LongDays: array[1..7] of String = ('Sonntag', 'Montag', 'Dienstag', 'Mittwoch', 'Donnerstag',
    'Freitag', 'Samstag');
var
  i: Integer;
begin
  DefaultFormatSettings.CurrencyString := '€';
  DefaultFormatSettings.CurrencyFormat := 3;
  DefaultFormatSettings.NegCurrFormat := 8;
  DefaultFormatSettings.CurrencyDecimals := 2;
  DefaultFormatSettings.DecimalSeparator := ',';
  DefaultFormatSettings.ThousandSeparator := '.';
  DefaultFormatSettings.DateSeparator := '.';
  DefaultFormatSettings.TimeSeparator := ':';
  DefaultFormatSettings.ShortDateFormat := 'dd.mm.yyyy';
  DefaultFormatSettings.LongDateFormat := 'dddd, d. mmmm yyyy';
  DefaultFormatSettings.ShortTimeFormat := 'hh:nn';
  DefaultFormatSettings.LongTimeFormat := 'hh:nn:ss';
  DefaultFormatSettings.ListSeparator := ',';
  DefaultFormatSettings.TimeAMString := 'AM';
  DefaultFormatSettings.TimePMString := 'PM';
  DefaultFormatSettings.TwoDigitYearCenturyWindow := 50;
  for i := 1 to 12 do
  begin
    DefaultFormatSettings.ShortMonthNames[i] := ShortMonths[i];
    DefaultFormatSettings.LongMonthNames[i] := LongMonths[i];
  end;
  for i := 1 to 7 do
  begin
    DefaultFormatSettings.ShortDayNames[i] := ShortDays[i];
    DefaultFormatSettings.LongDayNames[i] := LongDays[i];
  end;
end;

initialization
  UseScriptFormatSettings;
end.
