program t; uses SysUtils, StrUtils, Math, DateUtils;
function SumSquares(n: Int64): Int64;
var i: Int64;
begin
  Result := 0;
  for i := 1 to n do Result := Result + i * i;
end;

begin
  WriteLn(IntToStr(SumSquares(100)));
end.
