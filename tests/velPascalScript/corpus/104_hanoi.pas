program t; uses SysUtils, StrUtils, Math, DateUtils;
var moves: Int64;

procedure Hanoi(n: Int64; src, dst, via: String);
begin
  if n = 0 then exit;
  Hanoi(n - 1, src, via, dst);
  moves := moves + 1;
  Hanoi(n - 1, via, dst, src);
end;

begin
  moves := 0;
  Hanoi(10, 'A', 'C', 'B');
  WriteLn(IntToStr(moves));
end.
