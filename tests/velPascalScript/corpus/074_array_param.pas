program t; uses SysUtils, StrUtils, Math, DateUtils;
type TInts = array of Int64;

function Total(const a: TInts): Int64;
var i: Int64;
begin
  Result := 0;
  for i := 0 to High(a) do Result := Result + a[i];
end;

var v: TInts;
begin
  SetLength(v, 3);
  v[0] := 4; v[1] := 5; v[2] := 6;
  WriteLn(IntToStr(Total(v)));
end.
