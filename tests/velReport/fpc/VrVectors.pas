{ The Free Pascal side of the report pattern check: reads one call a line from stdin
  (FormatFloat, FormatCurr or FormatDateTime, the pattern, the value in the invariant
  form; separated by tabs) and prints the result with the report format settings
  (invariant names, German separators), or ERR when the routine raised. }
program VrVectors;

{$mode delphiunicode}

uses SysUtils;

const
  ShortMonths: array[1..12] of String = ('Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug',
    'Sep', 'Oct', 'Nov', 'Dec');
  LongMonths: array[1..12] of String = ('January', 'February', 'March', 'April', 'May', 'June',
    'July', 'August', 'September', 'October', 'November', 'December');
  ShortDays: array[1..7] of String = ('Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat');
  LongDays: array[1..7] of String = ('Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday',
    'Friday', 'Saturday');

var
  Line: String;
  Args: array of String;
  Invariant, Report: TFormatSettings;
  i: Integer;

procedure Split(const S: String);
var
  k, Start: Integer;
begin
  SetLength(Args, 0);
  Start := 1;
  for k := 1 to Length(S) + 1 do
    if (k > Length(S)) or (S[k] = #9) then
    begin
      SetLength(Args, Length(Args) + 1);
      Args[High(Args)] := Copy(S, Start, k - Start);
      Start := k + 1;
    end;
end;

function Call: String;
begin
  if Args[0] = 'FormatFloat' then
    Result := FormatFloat(Args[1], StrToFloat(Args[2], Invariant), Report)
  else if Args[0] = 'FormatCurr' then
    Result := FormatCurr(Args[1], StrToCurr(Args[2], Invariant), Report)
  else if Args[0] = 'FormatDateTime' then
    Result := FormatDateTime(Args[1], StrToFloat(Args[2], Invariant), Report)
  else
    Result := 'UNKNOWN ' + Args[0];
end;

begin
  Invariant := DefaultFormatSettings;
  Invariant.DecimalSeparator := '.';
  Invariant.ThousandSeparator := #0;
  Report := DefaultFormatSettings;
  Report.DecimalSeparator := ',';
  Report.ThousandSeparator := '.';
  Report.DateSeparator := '.';
  Report.TimeSeparator := ':';
  Report.ShortDateFormat := 'dd.mm.yyyy';
  Report.LongDateFormat := 'dd.mm.yyyy';
  Report.ShortTimeFormat := 'hh:nn';
  Report.LongTimeFormat := 'hh:nn:ss';
  for i := 1 to 12 do
  begin
    Report.ShortMonthNames[i] := ShortMonths[i];
    Report.LongMonthNames[i] := LongMonths[i];
  end;
  for i := 1 to 7 do
  begin
    Report.ShortDayNames[i] := ShortDays[i];
    Report.LongDayNames[i] := LongDays[i];
  end;
  while not EOF(Input) do
  begin
    ReadLn(Line);
    Split(Line);
    try
      WriteLn(Call);
    except
      on E: Exception do WriteLn('ERR');
    end;
  end;
end.
