using System;

namespace VantuEngine
{
    // The wall-clock time the GUI's repeats are measured with: the time at
    // start-up plus the time manager's real time since then, so that a test
    // clock moves it as it moves every other reading.
    public static class SystemClock
    {
        static readonly DateTime s_StartTime = DateTime.Now.AddSeconds(-Time.realtimeSinceStartup);

        public static DateTime now
        {
            get { return s_StartTime.AddSeconds(Time.realtimeSinceStartup); }
        }
    }

    // One slider or scroll bar for one event: drags keep their start in the
    // control's state object, the trough's repeat lives in the GUI's state.
    internal struct SliderHandler
    {
        readonly Rect position;
        readonly float currentValue;
        readonly float size;
        readonly float start;
        readonly float end;
        readonly GUIStyle slider;
        readonly GUIStyle thumb;
        readonly bool horiz;
        readonly int id;

        public SliderHandler(Rect position, float currentValue, float size, float start, float end, GUIStyle slider,
                             GUIStyle thumb, bool horiz, int id)
        {
            this.position = position;
            this.currentValue = currentValue;
            this.size = size;
            this.start = start;
            this.end = end;
            this.slider = slider;
            this.thumb = thumb;
            this.horiz = horiz;
            this.id = id;
        }

        public float Handle()
        {
            if (slider == null || thumb == null)
                return currentValue;
            switch (CurrentEvent().GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    return OnMouseDown();
                case EventType.MouseDrag:
                    return OnMouseDrag();
                case EventType.MouseUp:
                    return OnMouseUp();
                case EventType.Repaint:
                    return OnRepaint();
                default:
                    return currentValue;
            }
        }

        float OnMouseDown()
        {
            // A track with no room to travel has no value under the pointer:
            // dividing by it would hand NaN back to the game.
            if (!position.Contains(CurrentEvent().mousePosition) || IsEmptySlider() || !CanTravel())
                return currentValue;
            GUI.scrollTroughSide = 0;
            GUIUtility.hotControl = id;
            CurrentEvent().Use();
            if (ThumbSelectionRect().Contains(CurrentEvent().mousePosition))
            {
                StartDraggingWithValue(ClampedCurrentValue());
                return currentValue;
            }
            GUI.changed = true;
            if (SupportsPageMovements())
            {
                State().isDragging = false;
                GUI.nextScrollStepTime = SystemClock.now.AddMilliseconds(250);
                GUI.scrollTroughSide = CurrentScrollTroughSide();
                return PageMovementValue();
            }
            float newValue = ValueForCurrentMousePosition();
            StartDraggingWithValue(newValue);
            return Clamp(newValue);
        }

        float OnMouseDrag()
        {
            if (GUIUtility.hotControl != id || !CanTravel())
                return currentValue;
            SliderState state = State();
            if (!state.isDragging)
                return currentValue;
            GUI.changed = true;
            CurrentEvent().Use();
            float delta = MousePosition() - state.dragStartPos;
            return Clamp(state.dragStartValue + delta / ValuesPerPixel());
        }

        float OnMouseUp()
        {
            if (GUIUtility.hotControl == id)
            {
                CurrentEvent().Use();
                GUIUtility.hotControl = 0;
            }
            return currentValue;
        }

        float OnRepaint()
        {
            slider.Draw(position, GUIContent.none, id);
            if (!IsEmptySlider())
                thumb.Draw(ThumbRect(), GUIContent.none, id);
            if (GUIUtility.hotControl != id || !position.Contains(CurrentEvent().mousePosition) || IsEmptySlider() ||
                !CanTravel())
                return currentValue;
            if (ThumbRect().Contains(CurrentEvent().mousePosition))
            {
                // The thumb has reached the pointer: the trough's repeat ends.
                if (GUI.scrollTroughSide != 0)
                    GUIUtility.hotControl = 0;
                return currentValue;
            }
            GUI.InternalRepaintEditorWindow();
            DateTime now = SystemClock.now;
            if (now < GUI.nextScrollStepTime || CurrentScrollTroughSide() != GUI.scrollTroughSide)
                return currentValue;
            GUI.nextScrollStepTime = now.AddMilliseconds(30);
            if (SupportsPageMovements())
            {
                State().isDragging = false;
                GUI.changed = true;
                return PageMovementValue();
            }
            return ClampedCurrentValue();
        }

        static Event CurrentEvent()
        {
            return Event.current;
        }

        bool IsEmptySlider()
        {
            return start == end;
        }

        bool CanTravel()
        {
            float perPixel = ValuesPerPixel();
            return perPixel != 0f && !float.IsNaN(perPixel) && !float.IsInfinity(perPixel);
        }

        bool SupportsPageMovements()
        {
            return size != 0f && GUI.usePageScrollbars;
        }

        float PageMovementValue()
        {
            float sign = start > end ? -1f : 1f;
            float value = MousePosition() > PageUpMovementBound() ? currentValue + size * sign * 0.9f
                                                                  : currentValue - size * sign * 0.9f;
            return Clamp(value);
        }

        float PageUpMovementBound()
        {
            Rect thumbRect = ThumbRect();
            return horiz ? thumbRect.xMax - position.x : thumbRect.yMax - position.y;
        }

        float ValueForCurrentMousePosition()
        {
            Rect thumbRect = ThumbRect();
            float half = horiz ? thumbRect.width * 0.5f : thumbRect.height * 0.5f;
            return (MousePosition() - half) / ValuesPerPixel() + start - size * 0.5f;
        }

        float Clamp(float value)
        {
            float min = Math.Min(start, end);
            float max = Math.Max(start, end) - size;
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }

        float ClampedCurrentValue()
        {
            return Clamp(currentValue);
        }

        Rect ThumbSelectionRect()
        {
            Rect rect = ThumbRect();
            const float kMinimum = 12f;
            if (rect.width < kMinimum)
            {
                rect.x -= (kMinimum - rect.width) / 2f;
                rect.width = kMinimum;
            }
            if (rect.height < kMinimum)
            {
                rect.y -= (kMinimum - rect.height) / 2f;
                rect.height = kMinimum;
            }
            return rect;
        }

        void StartDraggingWithValue(float dragStartValue)
        {
            SliderState state = State();
            state.dragStartPos = MousePosition();
            state.dragStartValue = dragStartValue;
            state.isDragging = true;
        }

        SliderState State()
        {
            return (SliderState)GUIUtility.GetStateObject(typeof(SliderState), id);
        }

        Rect ThumbRect()
        {
            return horiz ? HorizontalThumbRect() : VerticalThumbRect();
        }

        Rect VerticalThumbRect()
        {
            float perPixel = ValuesPerPixel();
            RectOffset pad = slider.padding;
            float x = position.x + pad.left;
            float width = position.width - pad.left - pad.right;
            if (start < end)
                return new Rect(x, (ClampedCurrentValue() - start) * perPixel + position.y + pad.top, width,
                                size * perPixel + ThumbSize());
            return new Rect(x, (ClampedCurrentValue() + size - start) * perPixel + position.y + pad.top, width,
                            ThumbSize() - size * perPixel);
        }

        Rect HorizontalThumbRect()
        {
            float perPixel = ValuesPerPixel();
            RectOffset pad = slider.padding;
            if (start < end)
                return new Rect((ClampedCurrentValue() - start) * perPixel + position.x + pad.left,
                                position.y + pad.top, size * perPixel + ThumbSize(),
                                position.height - pad.top - pad.bottom);
            return new Rect((ClampedCurrentValue() + size - start) * perPixel + position.x + pad.left, position.y,
                            ThumbSize() - size * perPixel, position.height);
        }

        int CurrentScrollTroughSide()
        {
            float mouse = horiz ? CurrentEvent().mousePosition.x : CurrentEvent().mousePosition.y;
            float thumbStart = horiz ? ThumbRect().x : ThumbRect().y;
            return mouse > thumbStart ? 1 : -1;
        }

        float ValuesPerPixel()
        {
            if (horiz)
                return (position.width - slider.padding.horizontal - ThumbSize()) / (end - start);
            return (position.height - slider.padding.vertical - ThumbSize()) / (end - start);
        }

        float ThumbSize()
        {
            if (horiz)
                return thumb.fixedWidth != 0f ? thumb.fixedWidth : thumb.padding.horizontal;
            return thumb.fixedHeight != 0f ? thumb.fixedHeight : thumb.padding.vertical;
        }

        float MousePosition()
        {
            return horiz ? CurrentEvent().mousePosition.x - position.x : CurrentEvent().mousePosition.y - position.y;
        }
    }
}
