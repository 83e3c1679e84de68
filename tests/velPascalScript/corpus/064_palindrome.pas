program t; uses SysUtils, StrUtils, Math, DateUtils;
function IsPalindrome(const s: String): Boolean;
var i, n: Int64;
begin
  Result := True;
  n := Length(s);
  for i := 1 to n div 2 do
    if s[i] <> s[n - i + 1] then
    begin
      Result := False;
      exit;
    end;
end;

begin
  WriteLn(BoolToStr(IsPalindrome('reliefpfeiler'), True));
  WriteLn(BoolToStr(IsPalindrome('abc'), True));
end.
