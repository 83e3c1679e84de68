program t; uses SysUtils, StrUtils, Math, DateUtils;
const
  N = 10;
  M = -3;
  Greeting = 'Hallo';
  Half = 0.5;

begin
  WriteLn(IntToStr(N + M));
  WriteLn(Greeting);
  WriteLn(FloatToStr(Half * 4));
end.
