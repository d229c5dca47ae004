using System.Collections;
using VantuEngine;

// What happens to a moving platform's velocity when the character jumps or
// falls off it.
public enum PlatformTransfer
{
    None = 0,
    AtTakeOff = 1,
    Carry = 2,
    Locked = 3
}

public class MotorMovement
{
    public CollisionFlags collisionFlags;
    public Vector3 velocity;
    public Vector3 frameVelocity;
    public Vector3 hitPoint;
    public Vector3 lastHitPoint = new Vector3(float.PositiveInfinity, 0, 0);
}

public class MotorJumping
{
    public bool enabled = true;
    public float baseHeight = 1.6f;
    public float extraHeight = 1.6f;
    public float perpAmount = 2.0f;
    public float steepPerpAmount = 1.5f;
    [System.NonSerialized] public bool jumping;
    [System.NonSerialized] public bool holdingJumpButton;
    [System.NonSerialized] public float lastStartTime;
    [System.NonSerialized] public float lastButtonDownTime = -100;
    [System.NonSerialized] public Vector3 jumpDir = new Vector3(0, 1, 0);
}

public class MotorPlatform
{
    public bool enabled = true;
    public PlatformTransfer movementTransfer = PlatformTransfer.Carry;
    [System.NonSerialized] public Transform hitPlatform;
    [System.NonSerialized] public Transform activePlatform;
    [System.NonSerialized] public Vector3 activeLocalPoint;
    [System.NonSerialized] public Vector3 activeGlobalPoint;
    [System.NonSerialized] public Quaternion activeLocalRotation;
    [System.NonSerialized] public Quaternion activeGlobalRotation;
    [System.NonSerialized] public Matrix4x4 lastMatrix;
    [System.NonSerialized] public Vector3 platformVelocity;
    [System.NonSerialized] public bool newPlatform;
}

public class MotorSliding
{
    public bool enabled = true;
    public float slidingSpeed = 15;
    public float sidewaysControl = 1.0f;
    public float speedControl = 0.4f;
}

// Moves a character controller from a wanted direction and a jump button:
// its own velocity with ground and air acceleration limits, gravity with a
// fall-speed cap, sliding on steep ground, jumps with a press window and a
// hold extension, and moving platforms.
public class CharacterMotor : ScriptBehaviour
{
    const float kRadiansToDegrees = (float)(180.0 / System.Math.PI);
    const float kDegreesToRadians = (float)(System.Math.PI / 180.0);

    public bool canControl = true;
    public float boostMults = 1.0f;
    public float maxForwardSpeed = 5;
    public float maxSidewaysSpeed = 5;
    public float maxBackwardsSpeed = 5;
    bool useFixedUpdate = true;
    public Vector3 VelocityDirection;
    public AnimationCurve slopeSpeedMultiplier =
        new AnimationCurve(new Keyframe(-90, 1), new Keyframe(0, 1), new Keyframe(90, 0));
    public float maxGroundAcceleration = 30;
    public float maxAirAcceleration = 20;
    public float gravity = 10;
    public float maxFallSpeed = 20;
    // Below every level's lowest ground: a character down there has left the
    // world and can never come back.
    public const float KillHeight = -1000;
    [System.NonSerialized] public Vector3 inputMoveDirection = Vector3.zero;
    [System.NonSerialized] public bool inputJump;
    public MotorMovement movement = new MotorMovement();
    NetworkView networkViewer;
    public string ID;
    internal MotorJumping jumping = new MotorJumping();
    internal MotorPlatform movingPlatform = new MotorPlatform();
    internal MotorSliding sliding = new MotorSliding();
    [System.NonSerialized] public bool grounded = true;
    [System.NonSerialized] public Vector3 groundNormal = Vector3.zero;
    public Vector3 ObjectVelocity;
    Vector3 lastGroundNormal = Vector3.zero;
    Transform tr;
    public CharacterController controller;
    bool climb;
    public bool IsActive;
    bool ongroundtest;
    Vector3 lastSafePosition;
    bool hasSafePosition;

    void Awake()
    {
        networkViewer = GetComponent<NetworkView>();
        controller = GetComponent<CharacterController>();
        tr = transform;
    }

    // Where the character last stood on ground of the world; until it has
    // stood anywhere, where it is (its spawn).
    public Vector3 LastSafePosition
    {
        get { return hasSafePosition ? lastSafePosition : transform.position; }
    }

    // The position a save may keep: the character's own while it is above the
    // kill height and not inside another collider, else the last place it
    // stood safely, so that a restored character never starts under the
    // world or stuck in a wall.
    public static Vector3 SafePosition(Component character)
    {
        Vector3 position = character.transform.position;
        CharacterMotor motor = character.GetComponent<CharacterMotor>();
        if (!motor || IsSafe(character, position))
            return position;
        return motor.LastSafePosition;
    }

    static bool IsSafe(Component character, Vector3 position)
    {
        if (position.y < KillHeight)
            return false;
        CharacterController own = character.GetComponent<CharacterController>();
        float radius = own ? own.radius * 0.5f : 0.25f;
        Vector3 centre = position + (own ? own.center : Vector3.up);
        foreach (Collider other in Physics.OverlapSphere(centre, radius))
        {
            if (!other || Within(other.transform, character.transform) || (own && other == (Collider)own))
                continue;
            return false;
        }
        return true;
    }

    static bool Within(Transform part, Transform whole)
    {
        for (Transform at = part; at; at = at.parent)
            if (at == whole)
                return true;
        return false;
    }

    void LateUpdate()
    {
        if (!tr)
            return;
        if (!hasSafePosition || (grounded && tr.position.y >= KillHeight))
        {
            lastSafePosition = tr.position;
            hasSafePosition = true;
        }
    }

    void Update()
    {
        if (!useFixedUpdate)
            UpdateFunction();
    }

    void FixedUpdate()
    {
        if (movingPlatform.enabled)
        {
            if (movingPlatform.activePlatform)
            {
                float dt = Time.deltaTime;
                if (!movingPlatform.newPlatform && dt > 0)
                {
                    Matrix4x4 now = movingPlatform.activePlatform.localToWorldMatrix;
                    movingPlatform.platformVelocity = (now.MultiplyPoint3x4(movingPlatform.activeLocalPoint) -
                                                       movingPlatform.lastMatrix.MultiplyPoint3x4(movingPlatform.activeLocalPoint)) /
                                                      dt;
                }
                movingPlatform.lastMatrix = movingPlatform.activePlatform.localToWorldMatrix;
                movingPlatform.newPlatform = false;
            }
            else
            {
                movingPlatform.platformVelocity = Vector3.zero;
            }
        }
        if (useFixedUpdate)
            UpdateFunction();
    }

    public void UpdateFunction()
    {
        Vector3 velocity = movement.velocity;
        if (!controller || !controller.enabled)
        {
            IsActive = false;
            return;
        }
        if (networkViewer && !IsLocalPlayer() && !networkViewer.isMine && DamageManager.IsNetworked)
        {
            IsActive = false;
            return;
        }
        IsActive = true;
        // A step without elapsed time (time scale 0) would divide the moved
        // distance by zero and leave NaN in the velocity: it changes nothing.
        if (Time.deltaTime <= 0)
            return;

        velocity = ApplyInputVelocityChange(velocity);
        velocity = ApplyGravityAndJumping(velocity);

        if (MoveWithPlatform())
        {
            Vector3 moveDistance = movingPlatform.activePlatform.TransformPoint(movingPlatform.activeLocalPoint) -
                                   movingPlatform.activeGlobalPoint;
            if (moveDistance != Vector3.zero)
            {
                VelocityDirection = moveDistance;
                controller.Move(moveDistance);
            }
            Quaternion newRotation = movingPlatform.activePlatform.rotation * movingPlatform.activeLocalRotation;
            Quaternion rotationDiff = newRotation * Quaternion.Inverse(movingPlatform.activeGlobalRotation);
            float yRotation = rotationDiff.eulerAngles.y;
            if (yRotation != 0)
                tr.Rotate(0, yRotation, 0);
        }

        Vector3 lastPosition = tr.position;
        Vector3 currentMovementOffset = velocity * Time.deltaTime;
        float pushDownOffset =
            Mathf.Max(controller.stepOffset, new Vector3(currentMovementOffset.x, 0, currentMovementOffset.z).magnitude);
        if (grounded)
            currentMovementOffset -= pushDownOffset * Vector3.up;

        if (climb)
        {
            if (Vector3.Dot(tr.forward, velocity.normalized) < 0 && !ongroundtest)
            {
                currentMovementOffset.x = 0;
                currentMovementOffset.z = 0;
            }
            currentMovementOffset.y = 0;
        }

        movingPlatform.hitPlatform = null;
        groundNormal = Vector3.zero;
        VelocityDirection = currentMovementOffset;
        movement.collisionFlags = controller.Move(currentMovementOffset);
        movement.lastHitPoint = movement.hitPoint;
        lastGroundNormal = groundNormal;

        if (movingPlatform.enabled && movingPlatform.activePlatform != movingPlatform.hitPlatform &&
            movingPlatform.hitPlatform != null)
        {
            movingPlatform.activePlatform = movingPlatform.hitPlatform;
            movingPlatform.lastMatrix = movingPlatform.hitPlatform.localToWorldMatrix;
            movingPlatform.newPlatform = true;
        }

        Vector3 oldHVelocity = new Vector3(velocity.x, 0, velocity.z);
        movement.velocity = (tr.position - lastPosition) / Time.deltaTime;
        Vector3 newHVelocity = new Vector3(movement.velocity.x, 0, movement.velocity.z);
        if (oldHVelocity == Vector3.zero)
        {
            movement.velocity = new Vector3(0, movement.velocity.y, 0);
        }
        else
        {
            float projectedNewVelocity = Vector3.Dot(newHVelocity, oldHVelocity) / oldHVelocity.sqrMagnitude;
            movement.velocity = oldHVelocity * Mathf.Clamp01(projectedNewVelocity) + movement.velocity.y * Vector3.up;
        }

        if (movement.velocity.y < velocity.y - 0.001f)
        {
            if (movement.velocity.y < 0)
                movement.velocity.y = velocity.y;
            else
                jumping.holdingJumpButton = false;
        }

        if (grounded && !IsGroundedTest())
        {
            grounded = false;
            if (movingPlatform.enabled && (movingPlatform.movementTransfer == PlatformTransfer.AtTakeOff ||
                                           movingPlatform.movementTransfer == PlatformTransfer.Carry))
            {
                movement.frameVelocity = movingPlatform.platformVelocity;
                movement.velocity += movingPlatform.platformVelocity;
            }
            SendMessage("OnFall", SendMessageOptions.DontRequireReceiver);
            tr.position += pushDownOffset * Vector3.up;
        }
        else if (!grounded && IsGroundedTest())
        {
            grounded = true;
            jumping.jumping = false;
            StartCoroutine(RemovePlatformVelocityAfterLanding());
            SendMessage("OnLand", SendMessageOptions.DontRequireReceiver);
        }

        if (MoveWithPlatform())
        {
            movingPlatform.activeGlobalPoint =
                tr.position + Vector3.up * (controller.center.y - controller.height * 0.5f + controller.radius);
            movingPlatform.activeLocalPoint =
                movingPlatform.activePlatform.InverseTransformPoint(movingPlatform.activeGlobalPoint);
            movingPlatform.activeGlobalRotation = tr.rotation;
            movingPlatform.activeLocalRotation =
                Quaternion.Inverse(movingPlatform.activePlatform.rotation) * movingPlatform.activeGlobalRotation;
        }

        ongroundtest = false;
        climb = false;
        ObjectVelocity = controller.velocity;
    }

    bool IsLocalPlayer()
    {
        Game.GameManager manager = GameRegistry.gameManager;
        return manager && ID == manager.PlayerID;
    }

    public Vector3 ApplyInputVelocityChange(Vector3 velocity)
    {
        if (!canControl)
            inputMoveDirection = Vector3.zero;

        Vector3 desiredVelocity;
        if (grounded && TooSteep())
        {
            desiredVelocity = new Vector3(groundNormal.x, 0, groundNormal.z).normalized;
            Vector3 projectedMoveDir = Vector3.Project(inputMoveDirection, desiredVelocity);
            desiredVelocity = desiredVelocity + projectedMoveDir * sliding.speedControl +
                              (inputMoveDirection - projectedMoveDir) * sliding.sidewaysControl;
            desiredVelocity *= sliding.slidingSpeed;
        }
        else
        {
            desiredVelocity = GetDesiredHorizontalVelocity();
        }

        if (movingPlatform.enabled && movingPlatform.movementTransfer == PlatformTransfer.Carry)
        {
            desiredVelocity += movement.frameVelocity * 10;
            desiredVelocity.y = 0;
        }

        if (grounded)
            desiredVelocity = AdjustGroundVelocityToNormal(desiredVelocity, groundNormal);
        else
            velocity.y = 0;

        float maxVelocityChange = GetMaxAcceleration(grounded) * Time.deltaTime;
        Vector3 velocityChangeVector = desiredVelocity - velocity;
        if (velocityChangeVector.sqrMagnitude > maxVelocityChange * maxVelocityChange)
            velocityChangeVector = velocityChangeVector.normalized * maxVelocityChange;

        if (grounded || canControl)
            velocity += velocityChangeVector;

        if (grounded)
            velocity.y = Mathf.Min(velocity.y, 0);
        return velocity;
    }

    public Vector3 ApplyGravityAndJumping(Vector3 velocity)
    {
        float now = Time.time;
        if (!inputJump || !canControl)
        {
            jumping.holdingJumpButton = false;
            jumping.lastButtonDownTime = -100;
        }

        if (inputJump && jumping.lastButtonDownTime < 0 && canControl)
            jumping.lastButtonDownTime = now;

        if (grounded)
        {
            velocity.y = Mathf.Min(0, velocity.y) - gravity * Time.deltaTime;
        }
        else
        {
            velocity.y = movement.velocity.y - gravity * 2 * Time.deltaTime;
            if (jumping.jumping && jumping.holdingJumpButton &&
                now < jumping.lastStartTime + jumping.extraHeight / CalculateJumpVerticalSpeed(jumping.baseHeight))
                velocity += jumping.jumpDir * gravity * Time.deltaTime;
            velocity.y = Mathf.Max(velocity.y, -maxFallSpeed);
        }

        if (grounded)
        {
            if (jumping.enabled && canControl && now - jumping.lastButtonDownTime < 0.2f)
            {
                grounded = false;
                jumping.jumping = true;
                jumping.lastStartTime = now;
                jumping.lastButtonDownTime = -100;
                jumping.holdingJumpButton = true;
                jumping.jumpDir =
                    Vector3.Slerp(Vector3.up, groundNormal, TooSteep() ? jumping.steepPerpAmount : jumping.perpAmount);
                velocity.y = 0;
                velocity += jumping.jumpDir * CalculateJumpVerticalSpeed(jumping.baseHeight);
                if (movingPlatform.enabled && (movingPlatform.movementTransfer == PlatformTransfer.AtTakeOff ||
                                               movingPlatform.movementTransfer == PlatformTransfer.Carry))
                {
                    movement.frameVelocity = movingPlatform.platformVelocity;
                    velocity += movingPlatform.platformVelocity;
                }
                SendMessage("OnJump", SendMessageOptions.DontRequireReceiver);
            }
            else
            {
                jumping.holdingJumpButton = false;
            }
        }
        return velocity;
    }

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        if (hit.normal.y > 0 && hit.normal.y > groundNormal.y && hit.moveDirection.y < 0)
        {
            if ((hit.point - movement.lastHitPoint).sqrMagnitude > 0.001f || lastGroundNormal == Vector3.zero)
                groundNormal = hit.normal;
            else
                groundNormal = lastGroundNormal;
            movingPlatform.hitPlatform = hit.collider.transform;
            movement.hitPoint = hit.point;
            movement.frameVelocity = Vector3.zero;
            ongroundtest = true;
        }
    }

    // The platform velocity taken over at take-off is removed once it can be
    // measured on the new ground: two fixed steps after landing on a new one.
    IEnumerator RemovePlatformVelocityAfterLanding()
    {
        if (movingPlatform.enabled && (movingPlatform.movementTransfer == PlatformTransfer.AtTakeOff ||
                                       movingPlatform.movementTransfer == PlatformTransfer.Carry))
        {
            if (movingPlatform.newPlatform)
            {
                Transform platform = movingPlatform.activePlatform;
                yield return new WaitForFixedUpdate();
                yield return new WaitForFixedUpdate();
                if (grounded && platform == movingPlatform.activePlatform)
                    yield return 1;
            }
            movement.velocity -= movingPlatform.platformVelocity;
        }
    }

    public bool MoveWithPlatform()
    {
        return movingPlatform.enabled &&
               (grounded || movingPlatform.movementTransfer == PlatformTransfer.Locked) &&
               movingPlatform.activePlatform != null;
    }

    public Vector3 GetDesiredHorizontalVelocity()
    {
        Vector3 desiredLocalDirection = tr.InverseTransformDirection(inputMoveDirection);
        float maxSpeed = MaxSpeedInDirection(desiredLocalDirection);
        if (grounded)
        {
            float movementSlopeAngle = Mathf.Asin(movement.velocity.normalized.y) * kRadiansToDegrees;
            maxSpeed *= slopeSpeedMultiplier.Evaluate(movementSlopeAngle);
        }
        return tr.TransformDirection(desiredLocalDirection * maxSpeed);
    }

    public Vector3 AdjustGroundVelocityToNormal(Vector3 hVelocity, Vector3 normal)
    {
        Vector3 sideways = Vector3.Cross(Vector3.up, hVelocity);
        return Vector3.Cross(sideways, normal).normalized * hVelocity.magnitude;
    }

    public bool IsGroundedTest()
    {
        return groundNormal.y > 0.01f;
    }

    public float GetMaxAcceleration(bool onGround)
    {
        return onGround ? maxGroundAcceleration : maxAirAcceleration;
    }

    public float CalculateJumpVerticalSpeed(float targetJumpHeight)
    {
        return Mathf.Sqrt(2 * targetJumpHeight * gravity);
    }

    public bool IsJumping()
    {
        return jumping.jumping;
    }

    public bool IsSliding()
    {
        return grounded && sliding.enabled && TooSteep();
    }

    public bool IsTouchingCeiling()
    {
        return (movement.collisionFlags & CollisionFlags.CollidedAbove) != 0;
    }

    public bool IsGrounded()
    {
        return grounded;
    }

    public bool TooSteep()
    {
        return groundNormal.y <= Mathf.Cos(controller.slopeLimit * kDegreesToRadians);
    }

    public Vector3 GetDirection()
    {
        return inputMoveDirection;
    }

    public void SetControllable(bool controllable)
    {
        canControl = controllable;
    }

    public float MaxSpeedInDirection(Vector3 desiredMovementDirection)
    {
        if (desiredMovementDirection == Vector3.zero)
            return 0;
        float zAxisEllipseMultiplier =
            boostMults * ((desiredMovementDirection.z > 0 ? maxForwardSpeed : maxBackwardsSpeed) * boostMults) /
            maxSidewaysSpeed;
        Vector3 temp =
            new Vector3(desiredMovementDirection.x, 0, desiredMovementDirection.z / zAxisEllipseMultiplier).normalized;
        return new Vector3(temp.x, 0, temp.z * zAxisEllipseMultiplier).magnitude * maxSidewaysSpeed * boostMults;
    }

    public void Climb(float speed)
    {
        climb = true;
        controller.Move(new Vector3(0, speed * Time.deltaTime, 0));
    }

    public void SetVelocity(Vector3 velocity)
    {
        grounded = false;
        movement.velocity = velocity;
        movement.frameVelocity = Vector3.zero;
        SendMessage("OnExternalVelocity", SendMessageOptions.RequireReceiver);
    }
}
