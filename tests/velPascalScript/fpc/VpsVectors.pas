{ The Free Pascal side of the library's vector check: reads one call a line from stdin
  (the routine's name, then its arguments, separated by tabs; numbers in the invariant
  form) and prints one result a line with the script's format settings (VpsCompat), or
  ERR when the routine raised. }
program VpsVectors;

{$mode delphiunicode}

uses SysUtils, StrUtils, Math, DateUtils;

var
  Line, Name: String;
  Args: array of String;
  Invariant: TFormatSettings;

procedure Split(const S: String);
var
  i, Start: Integer;
begin
  SetLength(Args, 0);
  Start := 1;
  for i := 1 to Length(S) + 1 do
    if (i > Length(S)) or (S[i] = #9) then
    begin
      SetLength(Args, Length(Args) + 1);
      Args[High(Args)] := Copy(S, Start, i - Start);
      Start := i + 1;
    end;
end;

function D(i: Integer): Double;
begin
  Result := StrToFloat(Args[i], Invariant);
end;

function N(i: Integer): Int64;
begin
  Result := StrToInt64(Args[i]);
end;

function Call: String;
begin
  if Name = 'FormatInt' then Result := Format(Args[1], [N(2)])
  else if Name = 'FormatFloatArg' then Result := Format(Args[1], [D(2)])
  else if Name = 'FormatFloat' then Result := FormatFloat(Args[1], D(2))
  else if Name = 'FormatCurr' then Result := FormatCurr(Args[1], StrToCurr(Args[2], Invariant))
  else if Name = 'FormatDateTime' then Result := FormatDateTime(Args[1], D(2))
  else if Name = 'FloatToStr' then Result := FloatToStr(D(1))
  else if Name = 'StrToFloat' then Result := FloatToStr(StrToFloat(Args[1]))
  else if Name = 'StrToDate' then Result := FloatToStr(StrToDate(Args[1]))
  else if Name = 'EncodeDate' then Result := FloatToStr(EncodeDate(N(1), N(2), N(3)))
  else if Name = 'EncodeTime' then Result := FloatToStr(EncodeTime(N(1), N(2), N(3), N(4)))
  else if Name = 'IncMonth' then Result := FloatToStr(IncMonth(D(1), N(2)))
  else if Name = 'DayOfWeek' then Result := IntToStr(DayOfWeek(D(1)))
  else if Name = 'DaysBetween' then Result := IntToStr(DaysBetween(D(1), D(2)))
  else if Name = 'Round' then Result := IntToStr(Round(D(1)))
  else if Name = 'Trunc' then Result := IntToStr(Trunc(D(1)))
  else if Name = 'Frac' then Result := FloatToStr(Frac(D(1)))
  else if Name = 'Int' then Result := FloatToStr(Int(D(1)))
  else if Name = 'IntToHex' then Result := IntToHex(N(1), N(2))
  else if Name = 'Power' then Result := FloatToStr(Power(D(1), D(2)))
  else if Name = 'Ceil' then Result := IntToStr(Ceil(D(1)))
  else if Name = 'Floor' then Result := IntToStr(Floor(D(1)))
  { The script counts decimal places where Free Pascal counts powers of ten. }
  else if Name = 'RoundTo' then Result := FloatToStr(RoundTo(D(1), -N(2)))
  else Result := 'UNKNOWN ' + Name;
end;

begin
  Invariant := DefaultFormatSettings;
  Invariant.DecimalSeparator := '.';
  Invariant.ThousandSeparator := #0;
  while not EOF(Input) do
  begin
    ReadLn(Line);
    Split(Line);
    Name := Args[0];
    try
      WriteLn(Call);
    except
      on E: Exception do WriteLn('ERR');
    end;
  end;
end.
