program t; uses SysUtils, StrUtils, Math, DateUtils;
const
  Limit: Int64 = 7;

var i, s: Int64;
begin
  s := 0;
  for i := 1 to Limit do s := s + i;
  WriteLn(IntToStr(s));
end.
