program t; uses SysUtils, StrUtils, Math, DateUtils;
function Gcd(a, b: Int64): Int64;
begin
  while b <> 0 do
  begin
    Result := b;
    b := a mod b;
    a := Result;
  end;
  Result := a;
end;

begin
  WriteLn(IntToStr(Gcd(1071, 462)));
  WriteLn(IntToStr(Gcd(17, 5)));
end.
