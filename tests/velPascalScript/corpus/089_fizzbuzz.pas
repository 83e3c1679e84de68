program t; uses SysUtils, StrUtils, Math, DateUtils;
var i: Int64;
begin
  for i := 1 to 15 do
    if i mod 15 = 0 then WriteLn('FizzBuzz')
    else if i mod 3 = 0 then WriteLn('Fizz')
    else if i mod 5 = 0 then WriteLn('Buzz')
    else WriteLn(IntToStr(i));
end.
