program t; uses SysUtils, StrUtils, Math, DateUtils;
var i, last: Int64;
begin
  last := 0;
  for i := 1 to 5 do last := i;
  WriteLn(IntToStr(last));
end.
