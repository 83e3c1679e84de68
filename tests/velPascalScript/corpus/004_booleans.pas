program t; uses SysUtils, StrUtils, Math, DateUtils;
var p, q: Boolean;
begin
  p := True; q := False;
  WriteLn(BoolToStr(p and q, True));
  WriteLn(BoolToStr(p or q, True));
  WriteLn(BoolToStr(p xor q, True));
  WriteLn(BoolToStr(not p, True));
  WriteLn(BoolToStr((1 < 2) and (3 > 2), True));
end.
