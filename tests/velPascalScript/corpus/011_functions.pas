program t; uses SysUtils, StrUtils, Math, DateUtils;
function Square(x: Int64): Int64;
begin
  Result := x * x;
end;

function Hyp(a, b: Int64): Int64;
begin
  Result := Square(a) + Square(b);
end;

begin
  WriteLn(IntToStr(Hyp(3, 4)));
end.
