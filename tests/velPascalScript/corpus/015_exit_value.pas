program t; uses SysUtils, StrUtils, Math, DateUtils;
function FirstOver(limit: Int64): Int64;
var i: Int64;
begin
  for i := 1 to 1000 do
    if i * i > limit then
      exit(i);
  Result := -1;
end;

begin
  WriteLn(IntToStr(FirstOver(50)));
  WriteLn(IntToStr(FirstOver(10000000)));
end.
