program t; uses SysUtils, StrUtils, Math, DateUtils;
var i, j, hits: Int64;
begin
  hits := 0;
  for i := 1 to 10 do
    for j := i to 10 do
      if (i * j) mod 7 = 0 then hits := hits + 1;
  WriteLn(IntToStr(hits));
end.
