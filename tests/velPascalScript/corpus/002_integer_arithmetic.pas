program t; uses SysUtils, StrUtils, Math, DateUtils;
var a, b: Int64;
begin
  a := 17; b := 5;
  WriteLn(IntToStr(a + b));
  WriteLn(IntToStr(a - b));
  WriteLn(IntToStr(a * b));
  WriteLn(IntToStr(a div b));
  WriteLn(IntToStr(a mod b));
  WriteLn(IntToStr(-a div b));
  WriteLn(IntToStr(-a mod b));
end.
