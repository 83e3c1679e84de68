program t; uses SysUtils, StrUtils, Math, DateUtils;
type
  TPoint = record
    X, Y: Int64;
  end;

var p, q: TPoint;
begin
  p.X := 1; p.Y := 2;
  q := p;
  q.X := 10;
  WriteLn(IntToStr(p.X) + ' ' + IntToStr(q.X) + ' ' + IntToStr(q.Y));
end.
