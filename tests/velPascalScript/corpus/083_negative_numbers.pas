program t; uses SysUtils, StrUtils, Math, DateUtils;
var a: Int64;
begin
  a := -5;
  WriteLn(IntToStr(a));
  WriteLn(IntToStr(-a));
  WriteLn(IntToStr(Abs(a) * -2));
  WriteLn(IntToStr(- -a));
end.
