program t; uses SysUtils, StrUtils, Math, DateUtils;
var counter: Int64;

procedure Tick;
begin
  counter := counter + 1;
end;

procedure TickTimes(n: Int64);
var i: Int64;
begin
  for i := 1 to n do Tick;
end;

begin
  counter := 0;
  TickTimes(12);
  Tick();
  WriteLn(IntToStr(counter));
end.
