program t; uses SysUtils, StrUtils, Math, DateUtils;
function Capitalize(const s: String): String;
begin
  if s = '' then
    Result := ''
  else
    Result := UpperCase(Copy(s, 1, 1)) + LowerCase(Copy(s, 2, Length(s) - 1));
end;

begin
  WriteLn(Capitalize('hALLO'));
  WriteLn(Capitalize(''));
  WriteLn(Capitalize('x'));
end.
