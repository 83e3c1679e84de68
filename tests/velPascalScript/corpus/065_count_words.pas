program t; uses SysUtils, StrUtils, Math, DateUtils;
function CountWords(const s: String): Int64;
var i: Int64; inWord: Boolean;
begin
  Result := 0;
  inWord := False;
  for i := 1 to Length(s) do
    if s[i] = ' ' then
      inWord := False
    else if not inWord then
    begin
      inWord := True;
      Result := Result + 1;
    end;
end;

begin
  WriteLn(IntToStr(CountWords('  eins zwei   drei ')));
end.
