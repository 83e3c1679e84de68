program t; uses SysUtils, StrUtils, Math, DateUtils;
type TPair = record A, B: Int64; end;

function MakePair(a, b: Int64): TPair;
begin
  Result.A := a;
  Result.B := b;
end;

var p: TPair;
begin
  p := MakePair(7, 8);
  WriteLn(IntToStr(p.A * p.B));
end.
