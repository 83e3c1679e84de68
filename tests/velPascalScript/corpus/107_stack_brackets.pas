program t; uses SysUtils, StrUtils, Math, DateUtils;
function Balanced(const s: String): Boolean;
var depth, i: Int64;
begin
  depth := 0;
  Result := True;
  for i := 1 to Length(s) do
  begin
    if s[i] = '(' then depth := depth + 1;
    if s[i] = ')' then depth := depth - 1;
    if depth < 0 then
    begin
      Result := False;
      exit;
    end;
  end;
  Result := depth = 0;
end;

begin
  WriteLn(BoolToStr(Balanced('(a(b)c)'), True));
  WriteLn(BoolToStr(Balanced('(()'), True));
  WriteLn(BoolToStr(Balanced(')('), True));
end.
