program t; uses SysUtils, StrUtils, Math, DateUtils;
var i, p: Int64;
begin
  p := 1;
  for i := 1 to 62 do p := p * 2;
  WriteLn(IntToStr(p));
  WriteLn(IntToStr(p shr 60));
end.
