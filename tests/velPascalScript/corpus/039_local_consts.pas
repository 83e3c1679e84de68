program t; uses SysUtils, StrUtils, Math, DateUtils;
function Scaled(x: Int64): Int64;
const Factor = 3;
var tmp: Int64;
begin
  tmp := x * Factor;
  Result := tmp + 1;
end;

begin
  WriteLn(IntToStr(Scaled(5)));
end.
