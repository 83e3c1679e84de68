program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  DefaultFormatSettings.DecimalSeparator := '.';
  WriteLn(FloatToStr(StrToFloat('2.25') * 2));
end.
