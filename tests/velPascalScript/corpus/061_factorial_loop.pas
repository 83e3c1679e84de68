program t; uses SysUtils, StrUtils, Math, DateUtils;
var i, f: Int64;
begin
  f := 1;
  for i := 1 to 20 do f := f * i;
  WriteLn(IntToStr(f));
end.
