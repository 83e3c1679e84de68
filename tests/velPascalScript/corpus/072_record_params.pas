program t; uses SysUtils, StrUtils, Math, DateUtils;
type TRange = record Lo, Hi: Int64; end;

function Width(const r: TRange): Int64;
begin
  Result := r.Hi - r.Lo;
end;

procedure Grow(var r: TRange; by: Int64);
begin
  r.Hi := r.Hi + by;
end;

var r: TRange;
begin
  r.Lo := 3; r.Hi := 10;
  Grow(r, 5);
  WriteLn(IntToStr(Width(r)));
end.
