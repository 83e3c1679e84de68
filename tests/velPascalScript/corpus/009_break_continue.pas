program t; uses SysUtils, StrUtils, Math, DateUtils;
var i, s: Int64;
begin
  s := 0;
  for i := 1 to 100 do
  begin
    if i mod 3 = 0 then continue;
    if i > 20 then break;
    s := s + i;
  end;
  WriteLn(IntToStr(s));
end.
