program t; uses SysUtils, StrUtils, Math, DateUtils;
var i: Int64;
begin
  i := 5;
  Inc(i);
  Inc(i, 10);
  Dec(i);
  Dec(i, 3);
  WriteLn(IntToStr(i));
end.
