program t; uses SysUtils, StrUtils, Math, DateUtils;
function Gcd(a, b: Int64): Int64;
begin
  if b = 0 then Result := a else Result := Gcd(b, a mod b);
end;

function Lcm(a, b: Int64): Int64;
begin
  Result := a div Gcd(a, b) * b;
end;

begin
  WriteLn(IntToStr(Lcm(4, 6)));
  WriteLn(IntToStr(Lcm(21, 6)));
end.
