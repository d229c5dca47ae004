/*
 * An abstract interface through which an event reaches whichever class implements it.
 */
#pragma once

class ILowEvents
{
public:
    virtual void OnEvent() = 0;
};
