vantu_declare_area(Low "the bottom" USES High)
vantu_declare_area(High "the top" USES Low)
