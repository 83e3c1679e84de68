program t; uses SysUtils, StrUtils, Math, DateUtils;
var Counter: Int64 = 40;
begin
  Counter := Counter + 2;
  WriteLn(IntToStr(Counter));
end.
