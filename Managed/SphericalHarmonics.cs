using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VantuEngine.Rendering
{
    // Nine lighting coefficients per colour channel, red first; the engine's
    // own coefficient block.
    [StructLayout(LayoutKind.Sequential)]
    public struct SphericalHarmonicsL2
    {
        float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8;
        float shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8;
        float shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8;

        // Only the combined index is checked, so (0, 9) is the first green one.
        public float this[int rgb, int coefficient]
        {
            get
            {
                switch (rgb * 9 + coefficient)
                {
                    case 0: return shr0;
                    case 1: return shr1;
                    case 2: return shr2;
                    case 3: return shr3;
                    case 4: return shr4;
                    case 5: return shr5;
                    case 6: return shr6;
                    case 7: return shr7;
                    case 8: return shr8;
                    case 9: return shg0;
                    case 10: return shg1;
                    case 11: return shg2;
                    case 12: return shg3;
                    case 13: return shg4;
                    case 14: return shg5;
                    case 15: return shg6;
                    case 16: return shg7;
                    case 17: return shg8;
                    case 18: return shb0;
                    case 19: return shb1;
                    case 20: return shb2;
                    case 21: return shb3;
                    case 22: return shb4;
                    case 23: return shb5;
                    case 24: return shb6;
                    case 25: return shb7;
                    case 26: return shb8;
                    default: throw new IndexOutOfRangeException("Invalid index!");
                }
            }
            set
            {
                switch (rgb * 9 + coefficient)
                {
                    case 0: shr0 = value; break;
                    case 1: shr1 = value; break;
                    case 2: shr2 = value; break;
                    case 3: shr3 = value; break;
                    case 4: shr4 = value; break;
                    case 5: shr5 = value; break;
                    case 6: shr6 = value; break;
                    case 7: shr7 = value; break;
                    case 8: shr8 = value; break;
                    case 9: shg0 = value; break;
                    case 10: shg1 = value; break;
                    case 11: shg2 = value; break;
                    case 12: shg3 = value; break;
                    case 13: shg4 = value; break;
                    case 14: shg5 = value; break;
                    case 15: shg6 = value; break;
                    case 16: shg7 = value; break;
                    case 17: shg8 = value; break;
                    case 18: shb0 = value; break;
                    case 19: shb1 = value; break;
                    case 20: shb2 = value; break;
                    case 21: shb3 = value; break;
                    case 22: shb4 = value; break;
                    case 23: shb5 = value; break;
                    case 24: shb6 = value; break;
                    case 25: shb7 = value; break;
                    case 26: shb8 = value; break;
                    default: throw new IndexOutOfRangeException("Invalid index!");
                }
            }
        }

        public void Clear()
        {
            ClearInternal(ref this);
        }

        static void ClearInternal(ref SphericalHarmonicsL2 sh)
        {
            INTERNAL_CALL_ClearInternal(ref sh);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearInternal(ref SphericalHarmonicsL2 sh);

        public void AddAmbientLight(Color color)
        {
            AddAmbientLightInternal(color, ref this);
        }

        static void AddAmbientLightInternal(Color color, ref SphericalHarmonicsL2 sh)
        {
            INTERNAL_CALL_AddAmbientLightInternal(ref color, ref sh);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddAmbientLightInternal(ref Color color, ref SphericalHarmonicsL2 sh);

        public void AddDirectionalLight(Vector3 direction, Color color, float intensity)
        {
            Color scaled = color * (2.0f * intensity);
            AddDirectionalLightInternal(direction, scaled, ref this);
        }

        static void AddDirectionalLightInternal(Vector3 direction, Color color, ref SphericalHarmonicsL2 sh)
        {
            INTERNAL_CALL_AddDirectionalLightInternal(ref direction, ref color, ref sh);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddDirectionalLightInternal(ref Vector3 direction, ref Color color,
                                                                    ref SphericalHarmonicsL2 sh);

        public static SphericalHarmonicsL2 operator *(SphericalHarmonicsL2 lhs, float rhs)
        {
            return new SphericalHarmonicsL2 {
                shr0 = lhs.shr0 * rhs,
                shr1 = lhs.shr1 * rhs,
                shr2 = lhs.shr2 * rhs,
                shr3 = lhs.shr3 * rhs,
                shr4 = lhs.shr4 * rhs,
                shr5 = lhs.shr5 * rhs,
                shr6 = lhs.shr6 * rhs,
                shr7 = lhs.shr7 * rhs,
                shr8 = lhs.shr8 * rhs,
                shg0 = lhs.shg0 * rhs,
                shg1 = lhs.shg1 * rhs,
                shg2 = lhs.shg2 * rhs,
                shg3 = lhs.shg3 * rhs,
                shg4 = lhs.shg4 * rhs,
                shg5 = lhs.shg5 * rhs,
                shg6 = lhs.shg6 * rhs,
                shg7 = lhs.shg7 * rhs,
                shg8 = lhs.shg8 * rhs,
                shb0 = lhs.shb0 * rhs,
                shb1 = lhs.shb1 * rhs,
                shb2 = lhs.shb2 * rhs,
                shb3 = lhs.shb3 * rhs,
                shb4 = lhs.shb4 * rhs,
                shb5 = lhs.shb5 * rhs,
                shb6 = lhs.shb6 * rhs,
                shb7 = lhs.shb7 * rhs,
                shb8 = lhs.shb8 * rhs
            };
        }

        public static SphericalHarmonicsL2 operator *(float lhs, SphericalHarmonicsL2 rhs)
        {
            return rhs * lhs;
        }

        public static SphericalHarmonicsL2 operator +(SphericalHarmonicsL2 lhs, SphericalHarmonicsL2 rhs)
        {
            return new SphericalHarmonicsL2 {
                shr0 = lhs.shr0 + rhs.shr0,
                shr1 = lhs.shr1 + rhs.shr1,
                shr2 = lhs.shr2 + rhs.shr2,
                shr3 = lhs.shr3 + rhs.shr3,
                shr4 = lhs.shr4 + rhs.shr4,
                shr5 = lhs.shr5 + rhs.shr5,
                shr6 = lhs.shr6 + rhs.shr6,
                shr7 = lhs.shr7 + rhs.shr7,
                shr8 = lhs.shr8 + rhs.shr8,
                shg0 = lhs.shg0 + rhs.shg0,
                shg1 = lhs.shg1 + rhs.shg1,
                shg2 = lhs.shg2 + rhs.shg2,
                shg3 = lhs.shg3 + rhs.shg3,
                shg4 = lhs.shg4 + rhs.shg4,
                shg5 = lhs.shg5 + rhs.shg5,
                shg6 = lhs.shg6 + rhs.shg6,
                shg7 = lhs.shg7 + rhs.shg7,
                shg8 = lhs.shg8 + rhs.shg8,
                shb0 = lhs.shb0 + rhs.shb0,
                shb1 = lhs.shb1 + rhs.shb1,
                shb2 = lhs.shb2 + rhs.shb2,
                shb3 = lhs.shb3 + rhs.shb3,
                shb4 = lhs.shb4 + rhs.shb4,
                shb5 = lhs.shb5 + rhs.shb5,
                shb6 = lhs.shb6 + rhs.shb6,
                shb7 = lhs.shb7 + rhs.shb7,
                shb8 = lhs.shb8 + rhs.shb8
            };
        }

        // Exact, unlike the vectors: no tolerance, and NaN equals nothing.
        public static bool operator ==(SphericalHarmonicsL2 lhs, SphericalHarmonicsL2 rhs)
        {
            return lhs.shr0 == rhs.shr0 &&
                   lhs.shr1 == rhs.shr1 &&
                   lhs.shr2 == rhs.shr2 &&
                   lhs.shr3 == rhs.shr3 &&
                   lhs.shr4 == rhs.shr4 &&
                   lhs.shr5 == rhs.shr5 &&
                   lhs.shr6 == rhs.shr6 &&
                   lhs.shr7 == rhs.shr7 &&
                   lhs.shr8 == rhs.shr8 &&
                   lhs.shg0 == rhs.shg0 &&
                   lhs.shg1 == rhs.shg1 &&
                   lhs.shg2 == rhs.shg2 &&
                   lhs.shg3 == rhs.shg3 &&
                   lhs.shg4 == rhs.shg4 &&
                   lhs.shg5 == rhs.shg5 &&
                   lhs.shg6 == rhs.shg6 &&
                   lhs.shg7 == rhs.shg7 &&
                   lhs.shg8 == rhs.shg8 &&
                   lhs.shb0 == rhs.shb0 &&
                   lhs.shb1 == rhs.shb1 &&
                   lhs.shb2 == rhs.shb2 &&
                   lhs.shb3 == rhs.shb3 &&
                   lhs.shb4 == rhs.shb4 &&
                   lhs.shb5 == rhs.shb5 &&
                   lhs.shb6 == rhs.shb6 &&
                   lhs.shb7 == rhs.shb7 &&
                   lhs.shb8 == rhs.shb8;
        }

        public static bool operator !=(SphericalHarmonicsL2 lhs, SphericalHarmonicsL2 rhs)
        {
            return !(lhs == rhs);
        }

        public override bool Equals(object other)
        {
            return other is SphericalHarmonicsL2 && this == (SphericalHarmonicsL2)other;
        }

        public override int GetHashCode()
        {
            int h = 17;
            h = h * 23 + ValueRules.Hash(shr0);
            h = h * 23 + ValueRules.Hash(shr1);
            h = h * 23 + ValueRules.Hash(shr2);
            h = h * 23 + ValueRules.Hash(shr3);
            h = h * 23 + ValueRules.Hash(shr4);
            h = h * 23 + ValueRules.Hash(shr5);
            h = h * 23 + ValueRules.Hash(shr6);
            h = h * 23 + ValueRules.Hash(shr7);
            h = h * 23 + ValueRules.Hash(shr8);
            h = h * 23 + ValueRules.Hash(shg0);
            h = h * 23 + ValueRules.Hash(shg1);
            h = h * 23 + ValueRules.Hash(shg2);
            h = h * 23 + ValueRules.Hash(shg3);
            h = h * 23 + ValueRules.Hash(shg4);
            h = h * 23 + ValueRules.Hash(shg5);
            h = h * 23 + ValueRules.Hash(shg6);
            h = h * 23 + ValueRules.Hash(shg7);
            h = h * 23 + ValueRules.Hash(shg8);
            h = h * 23 + ValueRules.Hash(shb0);
            h = h * 23 + ValueRules.Hash(shb1);
            h = h * 23 + ValueRules.Hash(shb2);
            h = h * 23 + ValueRules.Hash(shb3);
            h = h * 23 + ValueRules.Hash(shb4);
            h = h * 23 + ValueRules.Hash(shb5);
            h = h * 23 + ValueRules.Hash(shb6);
            h = h * 23 + ValueRules.Hash(shb7);
            h = h * 23 + ValueRules.Hash(shb8);
            return h;
        }
    }
}
