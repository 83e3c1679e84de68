program t; uses SysUtils, StrUtils, Math, DateUtils;
var a: Int64;
begin
  a := 9223372036854775807;
  WriteLn(IntToStr(a));
  WriteLn(IntToStr(a div 1000000007));
  WriteLn(IntToStr(-a - 1 + 1));
end.
