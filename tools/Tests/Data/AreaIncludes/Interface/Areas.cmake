vantu_declare_area(Registry "the interface registry")
vantu_declare_area(Low "declares the interface it calls through" USES Registry)
vantu_declare_area(High "implements the interface and registers it" USES Low)
