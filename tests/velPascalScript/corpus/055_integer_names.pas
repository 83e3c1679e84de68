program t; uses SysUtils, StrUtils, Math, DateUtils;
var a: Int64; b: Int64; c: Int64;
begin
  a := 255; b := 65535; c := a + b;
  WriteLn(IntToStr(c));
end.
